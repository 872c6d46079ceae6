#pragma once

namespace widgets {

// Hands the kit's avatars the program's picture loader.
void installPictureSource();

} // namespace widgets
