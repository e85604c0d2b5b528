#pragma once
#include "platform/system/program_folder.h"
