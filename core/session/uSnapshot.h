#pragma once
// A consistent copy of a document and its base image lists, taken on the GUI
// thread between two edits and read on another thread while editing goes on.
//
// The blocks (voices and pictures, nearly all the bytes) are shared with the
// document, not copied: an edit replaces a block and never writes into one,
// so a shared block keeps the bytes it had when the snapshot was taken. The
// rest (counters, rectangles, rows, balloon texts, list entries) is copied;
// it is a few tens of kilobytes. Taking one costs microseconds whatever the
// size of the document.
#include "core/baseimage/uPackBmp.h"
#include "core/model/uDocument.h"

#include <memory>

struct TDocSnapshot {
  std::unique_ptr<TDocument> Doc;
  TEnemyBmpLists Lists; // entries without their bitmaps: what the companion file holds
};

// May raise std::bad_alloc; the document is then unchanged.
TDocSnapshot TakeSnapshot(const TDocument &Doc, const TEnemyBmpLists &Lists);
