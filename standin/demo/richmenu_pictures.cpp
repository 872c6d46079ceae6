/*
 * Builds eight JPEG files into the program's read-only data with the assembler's .incbin, but only
 * on ELF targets and when the build defines the pictures' folder. Each file gets a start and an
 * end symbol, and a lookup table pairs each picture's name with a view over its bytes. On any
 * other build the lookup always answers with an empty view.
 */
#include "richmenu_pictures.h"

#include <cstddef>
#include <utility>

// The files go into the read-only data as they are (.incbin); the build
// gives their folder and makes this file depend on them.
#if defined(__ELF__) && defined(RAVOSK_RICHMENU_DEMO_DIR)
#define RAVOSK_EMBED(name)                                                               \
    asm(".pushsection .rodata\n"                                                         \
        ".balign 16\n"                                                                   \
        ".hidden ravosk_rm_" #name "_start\n"                                            \
        ".globl ravosk_rm_" #name "_start\n"                                             \
        "ravosk_rm_" #name "_start:\n"                                                   \
        ".incbin \"" RAVOSK_RICHMENU_DEMO_DIR "/" #name ".jpg\"\n"                       \
        ".hidden ravosk_rm_" #name "_end\n"                                              \
        ".globl ravosk_rm_" #name "_end\n"                                               \
        "ravosk_rm_" #name "_end:\n"                                                     \
        ".popsection\n");                                                                \
    extern "C" const char ravosk_rm_##name##_start[];                                   \
    extern "C" const char ravosk_rm_##name##_end[];
// The size is the end symbol minus the start symbol. The bytes stay in read-only data for the life
// of the program, so the view never dangles.
#define RAVOSK_PICTURE(name) \
    {#name, std::string_view(ravosk_rm_##name##_start, std::size_t(ravosk_rm_##name##_end - ravosk_rm_##name##_start))}

// Each line emits one file's data at file scope. A picture needs both a line here and an entry in
// the table below, under the same file stem.
RAVOSK_EMBED(main_booking)
RAVOSK_EMBED(main_info)
RAVOSK_EMBED(autumn)
RAVOSK_EMBED(winter)
RAVOSK_EMBED(quick_small)
RAVOSK_EMBED(spa_intro)
RAVOSK_EMBED(spa_steps)
RAVOSK_EMBED(spa_reviews)

namespace standin {

std::string_view richMenuDemoPicture(std::string_view name)
{
    // Built on the first call, after which the table is only read.
    static const std::pair<std::string_view, std::string_view> pictures[] = {
        RAVOSK_PICTURE(main_booking), RAVOSK_PICTURE(main_info), RAVOSK_PICTURE(autumn),
        RAVOSK_PICTURE(winter),       RAVOSK_PICTURE(quick_small),  RAVOSK_PICTURE(spa_intro),
        RAVOSK_PICTURE(spa_steps),    RAVOSK_PICTURE(spa_reviews),
    };
    // Exact, case-sensitive match on the file stem, so "Autumn" finds nothing.
    for (const auto &picture : pictures)
        if (picture.first == name)
            return picture.second;
    // An unknown name gets the same empty view as a build without pictures.
    return {};
}

}  // namespace standin
#else
namespace standin {

std::string_view richMenuDemoPicture(std::string_view)
{
    return {};
}

}  // namespace standin
#endif
