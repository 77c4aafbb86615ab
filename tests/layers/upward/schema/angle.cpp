#include <QString>
#include <grid.h>
