#include "../items/bill.h"
