// The one translation unit that holds stb_image's and stb_image_resize's
// implementations (peer code, built as it comes: its warnings are not ours).
// Every format movingdat prepare reads: PNG, JPEG, BMP, TGA, PNM, GIF.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_PNM
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
