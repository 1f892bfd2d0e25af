#pragma once
// The commands of ncdtool; the table in ncdtool.cpp names them.
#include "cli/uCliSupport.h"

int RunInfo(const TArgs &Args);
int RunCheck(const TArgs &Args);
int RunLint(const TArgs &Args);
int RunExtract(const TArgs &Args);
int RunResave(const TArgs &Args);
int RunPack(const TArgs &Args);
int RunUnpack(const TArgs &Args);
int RunImportVoice(const TArgs &Args);
int RunExportVoice(const TArgs &Args);
int RunSuggestRows(const TArgs &Args);
int RunGenerate(const TArgs &Args);
int RunRebuildBase(const TArgs &Args);
int RunRecovery(const TArgs &Args);

// File names of the blocks, shared by extract and the summaries.
QString PlayerWaveFileName(int Index);
QString InitImageFileName(int Enemy);
QString PartsImageFileName(int Enemy, int Part);
QString SpeechWaveFileName(int Enemy, int Speech);
