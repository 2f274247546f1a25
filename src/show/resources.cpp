// resources.cpp - the one record of the show's resources.
#include "show/resources.h"

ShowResources showResources;
