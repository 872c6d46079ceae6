#pragma once

#include <QJsonObject>
