#include "models/record.h"

#include <QString>
