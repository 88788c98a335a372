#include "ServerResult.h"
