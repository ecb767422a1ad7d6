/* The configuration header of CPython 3.12 and 3.13 for 64-bit Windows, as the official
   interpreter is built, for compiling extension modules with a GNU-style compiler (zig's clang for
   x86_64-windows-gnu). It stands in place of the Linux pyconfig.h in a copy of the generic headers:
   Python.h includes it with quotes, so it has to be in the headers' own folder. Only what the
   public headers ask of it; the interpreter's own build settings are not needed by a module. */
#ifndef Py_CONFIG_H
#define Py_CONFIG_H

#if !defined(_WIN64) || !defined(__x86_64__)
#error "this pyconfig.h is for 64-bit x86 Windows"
#endif

#define MS_WIN32
#define MS_WIN64
#define MS_WINDOWS
#define NT_THREADS
#define WITH_THREAD

/* Modules link python3XY.dll: its functions and data are imported, the module init exported. */
#define Py_ENABLE_SHARED 1
#define HAVE_DECLSPEC_DLL

/* LLP64: long stays 32 bits. */
#define SIZEOF_SHORT 2
#define SIZEOF_INT 4
#define SIZEOF_LONG 4
#define SIZEOF_LONG_LONG 8
#define SIZEOF_FLOAT 4
#define SIZEOF_DOUBLE 8
#define SIZEOF_LONG_DOUBLE 8 /* MSVC's, which the interpreter was built with */
#define SIZEOF_VOID_P 8
#define SIZEOF_SIZE_T 8
#define SIZEOF_UINTPTR_T 8
#define SIZEOF_TIME_T 8
#define SIZEOF_OFF_T 4
#define SIZEOF_FPOS_T 8
#define SIZEOF_WCHAR_T 2
#define SIZEOF_PID_T SIZEOF_INT
#define SIZEOF__BOOL 1
#define ALIGNOF_SIZE_T 8
#define ALIGNOF_MAX_ALIGN_T 8
#define SIZEOF_HKEY 8
#define HAVE_LARGEFILE_SUPPORT

/* Py_ssize_t as the interpreter has it: a signed 64-bit integer. */
typedef long long Py_ssize_t;
#define HAVE_PY_SSIZE_T 1

#define HAVE_WCHAR_H 1
#define HAVE_STDDEF_H 1
#define HAVE_SYS_TYPES_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_LONG_LONG 1
#define HAVE_USABLE_WCHAR_T 1
#define WITH_DOC_STRINGS 1
#define WITH_PYMALLOC 1

#define DOUBLE_IS_LITTLE_ENDIAN_IEEE754 1
#define PY_SUPPORT_TIER 1

#endif /* Py_CONFIG_H */
