#include "Packet.h"
