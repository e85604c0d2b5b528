#pragma once
#include "platform/program_folder.h"
