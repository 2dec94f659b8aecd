// Settings and the option parser, the image formats, image loading and the disk
// checksums.
#pragma once

#include "checksum.h"
#include "d64.h"
#include "g64.h"
#include "image_loader.h"
#include "io.h"
#include "settings.h"
#include "zu2.h"
#include "zub.h"
