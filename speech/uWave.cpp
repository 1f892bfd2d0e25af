#include "speech/uWave.h"
