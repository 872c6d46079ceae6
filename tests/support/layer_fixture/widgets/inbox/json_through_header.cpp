#include "models/record.h"

// The JSON type comes through the record's header.
int count(const QJsonObject &reply);
