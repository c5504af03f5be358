// The program's file services as the operations of a replacement copy, so
// that every file pelgrave writes goes through its safe-new-file routines
// and through the failures its tests inject.
#pragma once
#include "files/replace/replace.h"

const ReplacementFileOps& program_file_ops();
