#pragma once

#include "ResultReport.h"

// The ranking: one book's results, best rate first.
class TFormScore : public ResultReport {
  Q_OBJECT

 public:
  explicit TFormScore(AppContext& ctx, QWidget* parent = nullptr);
};
