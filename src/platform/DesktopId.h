#pragma once

namespace platform {

// The program's one desktop identity: the desktop entry's and AppStream
// metainfo's file names, the Wayland app id and the X11 WM_CLASS. The
// packaging reads it from here, so the names cannot drift apart.
inline constexpr char kDesktopId[] = "com.quillmarch.qm_downloader";

}  // namespace platform
