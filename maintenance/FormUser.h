#pragma once

#include "ResultReport.h"

// The per-user list: one book's results by user name, each user's oldest
// first.
class TFormUser : public ResultReport {
  Q_OBJECT

 public:
  explicit TFormUser(AppContext& ctx, QWidget* parent = nullptr);
};
