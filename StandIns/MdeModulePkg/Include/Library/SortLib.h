/** @file
  SortLib: in-place quick sort of fixed-size elements.
**/
#ifndef SORT_LIB_H_
#define SORT_LIB_H_

#include <Base.h>


/**
  Compares two elements. Returns a negative value when Buffer1 sorts before
  Buffer2, 0 when they are equal, and a positive value otherwise.
**/
typedef INTN (EFIAPI *SORT_COMPARE) (IN CONST VOID *Buffer1, IN CONST VOID *Buffer2);

/**
  Sorts Count elements of ElementSize bytes in BufferToSort so that comparing
  an element with its successor never gives a positive result.
  If BufferToSort is NULL, then ASSERT(). If CompareFunction is NULL, then ASSERT().
  If ElementSize is 0, then ASSERT().
**/
VOID EFIAPI PerformQuickSort (IN OUT VOID *BufferToSort, IN CONST UINTN Count, IN CONST UINTN ElementSize, IN SORT_COMPARE CompareFunction);


#endif  // SORT_LIB_H_
