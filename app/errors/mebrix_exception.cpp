#include "errors/mebrix_exception.h"
