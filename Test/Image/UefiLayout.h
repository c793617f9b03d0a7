/** @file
  One row per member offset or struct size, exported by each of the two
  layout sources. Plain C so that both the C and the C++ side can share it
  without pulling in either header set.
**/
#ifndef UEFI_LAYOUT_H_
#define UEFI_LAYOUT_H_

#ifdef __cplusplus
extern "C" {
#endif

struct LayoutEntry {
  const char   *Name;
  unsigned long Offset;
};

// Built from the independent header set (a C translation unit).
extern const struct LayoutEntry ReferenceLayout[];
extern const unsigned long      ReferenceLayoutCount;

// Built from the module's own headers (a C++ translation unit).
extern const struct LayoutEntry ProductLayout[];
extern const unsigned long      ProductLayoutCount;

#ifdef __cplusplus
}
#endif

#endif  // UEFI_LAYOUT_H_
