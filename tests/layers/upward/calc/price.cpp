#include "bill.h"
#include "tree.h"

#include <QString>
