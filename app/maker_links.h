// SPDX-License-Identifier: MIT
// The links to the maker that the dialogs show: the web site and the e-mail address.
//
// Both are blue whether or not they have been opened. User-interface thread only, like the
// links themselves.
#pragma once

class CBitmapHyperLink;

// Makes `link` open the maker's web site (its address ends in "?referer=Varnok.exe"), labelled
// with the site's address.
void setUpSiteLink(CBitmapHyperLink* link);

// Makes `link` open a new e-mail to the maker ("mailto:" and the address), labelled with the
// address.
void setUpEmailLink(CBitmapHyperLink* link);
