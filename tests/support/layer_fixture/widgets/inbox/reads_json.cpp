#include "models/record.h"

#include <QJsonObject>
