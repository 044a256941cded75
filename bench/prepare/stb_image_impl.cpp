// The one translation unit that holds stb_image's implementation: the bench
// reads the source pictures (PNG) and both sides' GIFs with it.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_GIF
#include <stb/stb_image.h>
