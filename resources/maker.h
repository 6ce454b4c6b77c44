// SPDX-License-Identifier: MIT
// Who makes Varnok and where to reach them: the notice and the addresses the dialogs show.
#pragma once

namespace maker {

inline constexpr char kNotice[] = "Copyright (C) 2005 Varnok Software";
// The web site as the links show it, and the address they open.
inline constexpr char kSiteAddress[] = "varnok.example";
inline constexpr char kSiteUrl[] = "https://varnok.example/?referer=Varnok.exe";
inline constexpr char kEmailAddress[] = "support@varnok.example";

}  // namespace maker
