#pragma once

// For the files shared with Linux that name what Windows' C library lacks: the few POSIX error
// numbers of the shared error tables, the messages locale, glibc's error names. Windows never
// reports those errors, so they get numbers of their own that no call returns. Elsewhere this
// adds nothing.
#include <cerrno>
#include <cstring>

#ifdef _WIN32

#ifndef ESTALE
#define ESTALE 2001
#endif
#ifndef EHOSTDOWN
#define EHOSTDOWN 2002
#endif
#ifndef EDQUOT
#define EDQUOT 2003
#endif
#ifndef ENOMEDIUM
#define ENOMEDIUM 2004
#endif
#ifndef EKEYEXPIRED
#define EKEYEXPIRED 2005
#endif
#ifndef EKEYREJECTED
#define EKEYREJECTED 2006
#endif
#ifndef ENOKEY
#define ENOKEY 2007
#endif
#ifndef ETXTBSY
#define ETXTBSY 2008
#endif
#ifndef ELOOP
#define ELOOP 2009
#endif

// Windows' C library keeps no messages locale; its character locale stands in.
#include <clocale>
#ifndef LC_MESSAGES
#define LC_MESSAGES LC_CTYPE
#endif

#ifdef __cplusplus
// The error's symbolic name (glibc's); Windows' C library has none to give.
inline const char* strerrorname_np(int) {
    return nullptr;
}
#endif

#endif  // _WIN32
