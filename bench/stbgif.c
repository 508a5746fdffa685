/* The stb_image peer of `make bench`: decodes the first image of a GIF
 * with stb_image and writes it as a binary PPM, as giftopnm would.
 *
 *     bench_stbgif sheet.gif out.ppm
 */
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_GIF
#include <stb/stb_image.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    int width, height, channels;
    unsigned char *rgb;
    FILE *out;
    size_t bytes;
    int failed;

    if (argc != 3) {
        fputs("usage: bench_stbgif giffile ppmfile\n", stderr);
        return 2;
    }
    rgb = stbi_load(argv[1], &width, &height, &channels, 3);
    if (!rgb) {
        fprintf(stderr, "bench_stbgif: %s: %s\n", argv[1], stbi_failure_reason());
        return 1;
    }
    out = fopen(argv[2], "wb");
    if (!out) {
        perror(argv[2]);
        return 1;
    }
    bytes = (size_t)width * (size_t)height * 3;
    failed = fprintf(out, "P6\n%d %d\n255\n", width, height) < 0 || fwrite(rgb, 1, bytes, out) != bytes;
    failed |= fclose(out) != 0;
    stbi_image_free(rgb);
    if (failed) {
        fprintf(stderr, "bench_stbgif: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
