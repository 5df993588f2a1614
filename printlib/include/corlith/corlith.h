/* libcorlith.so: the print-template library that velmora loads for one print or design job.
 *
 * Shared by the host and the library, so that both agree on every argument type. The host loads the
 * library by absolute path, resolves these names with QLibrary::resolve and unloads it after each job.
 *
 * Texts are NUL-terminated UTF-16 and valid only during the call (a null pointer is an empty text).
 * Booleans are int32_t (nonzero is true). No C++ exception ever leaves one of these functions.
 */
#ifndef CORLITH_CORLITH_H
#define CORLITH_CORLITH_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(CORLITH_BUILDING_LIBRARY)
#define CORLITH_EXPORT __attribute__((visibility("default")))
#else
#define CORLITH_EXPORT
#endif

/* The host's display scale (a double, 1.0 for its designed size), which the host puts on its
 * application object as this dynamic property for the length of a call: the library's windows grow
 * with the host's. Without it they keep their designed size. */
#define CORLITH_HOST_SCALE_PROPERTY "corlithHostScale"

#ifdef __cplusplus
extern "C" {
#endif

/* Called once per save in the designer, with the context given to SetInit and the whole template as
 * NUL-terminated UTF-8; the text is valid only during the call, so the host copies it. */
typedef void (*CorlithSavedFn)(void* context, const char* utf8Json);

typedef void (*CorlithSetInitFn)(uintptr_t ownerHandle, const char16_t* moduleName,
                                 const char16_t* templateJson, CorlithSavedFn onSaved, void* saveContext);
typedef void (*CorlithAddGridFn)(const char16_t* tableName, int32_t rowCount, int32_t colCount);
typedef void (*CorlithSetGridCellsFn)(const char16_t* tableName, int32_t col, int32_t row,
                                      const char16_t* value);
typedef void (*CorlithShowDesignFn)(void);
typedef void (*CorlithShowPreviewFn)(void);
typedef void (*CorlithShowPrintFn)(int32_t showDialog);

/* Starts or restarts a job; tables registered before are kept. onSaved may be null. */
CORLITH_EXPORT void SetInit(uintptr_t ownerHandle, const char16_t* moduleName, const char16_t* templateJson,
                            CorlithSavedFn onSaved, void* saveContext);
/* Registers an empty table; counts below 1 are taken as 1. Row 0 holds the field names. */
CORLITH_EXPORT void AddGrid(const char16_t* tableName, int32_t rowCount, int32_t colCount);
/* Sets one cell of the first table registered under that exact name. */
CORLITH_EXPORT void SetGridCells(const char16_t* tableName, int32_t col, int32_t row, const char16_t* value);
/* Each showing call uses the registered tables once: they are released when it returns. */
CORLITH_EXPORT void ShowDesign(void);
CORLITH_EXPORT void ShowPreview(void);
CORLITH_EXPORT void ShowPrint(int32_t showDialog);

#ifdef __cplusplus
}
#endif

#endif /* CORLITH_CORLITH_H */
