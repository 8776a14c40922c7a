// Build step: turns the icon's PNG files into C++ arrays of RGBA pixels, so the running program
// shows the very pixels of the installed icons without a PNG reader of its own.
// Usage: icon_pixels OUTPUT.cpp FILE.png...  (each file square)
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp FILE.png...\n", argv[0]);
        return 2;
    }
    std::string out =
        "// Made by tools/icon_pixels from the icon's PNG files; do not edit.\n"
        "#include \"res/program_icon.h\"\n\nnamespace {\n";
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, argv[i])) {
            std::fprintf(stderr, "%s: %s\n", argv[i], image.message);
            return 1;
        }
        image.format = PNG_FORMAT_RGBA;
        if (image.width != image.height || image.width == 0) {
            std::fprintf(stderr, "%s: not a square image\n", argv[i]);
            png_image_free(&image);
            return 1;
        }
        std::vector<png_byte> px(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) {
            std::fprintf(stderr, "%s: %s\n", argv[i], image.message);
            return 1;
        }
        int size = static_cast<int>(image.width);
        sizes.push_back(size);
        out += "const unsigned char pixels" + std::to_string(size) + "[] = {";
        for (size_t k = 0; k < px.size(); ++k) {
            if (k % 24 == 0) out += "\n   ";
            out += " " + std::to_string(px[k]) + ",";
        }
        out += "\n};\n";
    }
    out += "}  // namespace\n\nconst pm::IconImage programIconImages[] = {\n";
    for (int s : sizes) out += "    {" + std::to_string(s) + ", pixels" + std::to_string(s) + "},\n";
    out += "};\nconst size_t programIconImageCount = " + std::to_string(sizes.size()) + ";\n";
    std::FILE* f = std::fopen(argv[1], "w");
    if (!f || std::fputs(out.c_str(), f) < 0 || std::fclose(f) != 0) {
        std::fprintf(stderr, "%s: cannot write\n", argv[1]);
        return 1;
    }
    return 0;
}
