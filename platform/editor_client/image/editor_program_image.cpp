#include "platform/editor_client/editor_program_image.h"

// The program's file, placed in read-only data by the assembler (no multi-megabyte array for
// the compiler to parse). Hidden: the plug-in exports clap_entry alone.
__asm__(".pushsection .rodata.nivora_editor_image,\"a\",@progbits\n"
        ".balign 16\n"
        ".hidden nivora_editor_image_begin\n"
        ".hidden nivora_editor_image_end\n"
        ".globl nivora_editor_image_begin\n"
        ".globl nivora_editor_image_end\n"
        "nivora_editor_image_begin:\n"
        ".incbin \"" NIVORA_EDITOR_IMAGE "\"\n"
        "nivora_editor_image_end:\n"
        ".popsection\n");

extern "C" const unsigned char nivora_editor_image_begin[];
extern "C" const unsigned char nivora_editor_image_end[];

namespace nivora::platform {

std::span<const unsigned char> editor_program_image() {
    return {nivora_editor_image_begin, nivora_editor_image_end};
}

} // namespace nivora::platform
