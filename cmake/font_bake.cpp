// Writes the C++ source of the plot's default font as FreeType renders it
// from a font file, with the file's size and modification time, for
// platform/graphics/baked_font.h. Usage: font_bake FONT_FILE OUTPUT.cpp
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "platform/graphics/glyphs.h"

// Builds the whole source text in memory and writes it at the end. One pass over 128 character
// codes appends coverage bytes to the output, while the glyph records that index them by offset
// gather in a second string placed after the array. Without an atlas the source is still complete,
// with zeroed glyphs and a false flag, and the exit status is 0.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: font_bake FONT_FILE OUTPUT.cpp\n");
    return 2;
  }
  const std::string file = argv[1];
  struct stat st {};
  const std::shared_ptr<const GlyphAtlas> atlas =
      stat(file.c_str(), &st) == 0 ? BuildDefaultFont(1.0, file) : nullptr;
  std::string out = "// Made by font_bake from " + file + "; not to be edited.\n";
  out += "#include \"platform/graphics/baked_font.h\"\n\nnamespace {\nconst unsigned char kCoverage[] = {\n";
  std::string glyphs;
  // Start of the next glyph's bytes in kCoverage: 120 bytes at offset 40 put the following glyph
  // at 160. An empty glyph leaves it unchanged.
  unsigned offset = 0;
  char text[160];
  for (std::size_t c = 0; c < 128; ++c) {
    const Glyph g = atlas ? atlas->glyphs[c] : Glyph{};
    std::snprintf(text, sizeof text, "    {%d, %d, %d, %d, %d, %u},\n", g.advance, g.left, g.top, g.width,
                  g.height, offset);
    glyphs += text;
    for (std::size_t i = 0; i < g.coverage.size(); ++i) {
      std::snprintf(text, sizeof text, "%u,%s", g.coverage[i], i % 24 == 23 ? "\n" : "");
      out += text;
    }
    if (!g.coverage.empty()) out += "\n";
    offset += static_cast<unsigned>(g.coverage.size());
  }
  // The closing 0 keeps the array from being empty when no glyph has coverage.
  out += "0};\n}  // namespace\n\nconst BakedAtlas kBakedAtlas = {\n";
  std::string quoted;
  for (const char ch : file) {
    // Escaped so that the path stays one valid string literal: a"b becomes a\"b.
    if (ch == '\\' || ch == '"') quoted += '\\';
    quoted += ch;
  }
  std::snprintf(text, sizeof text, "    %s,\n    \"", atlas ? "true" : "false");
  out += text + quoted + "\",\n";
  std::snprintf(text, sizeof text, "    %lld, %lld, %lld,\n    %d, %d, %d, %d, %d,\n    {\n",
                static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                static_cast<long long>(st.st_mtim.tv_nsec), atlas ? atlas->ascender : 0,
                atlas ? atlas->descender : 0, atlas ? atlas->emHeight : 0, atlas ? atlas->maxCharInc : 0,
                atlas ? atlas->averageCharWidth : 0);
  out += text + glyphs + "    },\n    kCoverage,\n};\n";

  FILE* f = std::fopen(argv[2], "w");
  // fclose is checked too, as buffered bytes may fail to be written only then.
  if (f == nullptr || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
