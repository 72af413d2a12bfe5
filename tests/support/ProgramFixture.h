#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "ModalDriver.h"
#include "Program.h"
#include "ScriptedDialogs.h"
#include "TestDataFolder.h"

// The whole program started as main() starts it, on a fresh data folder
// whose current book has two questions, with scripted dialogs. Its tests
// link korubera_program.
class ProgramFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.addBook(QStringLiteral("サンプル問題集.kqb"), sampleQuestions(2));
    program.emplace(folder.exeFolder(), folder.settingsFile(), dialogs);
    ASSERT_TRUE(program->start());
  }
  void TearDown() override {
    ModalDriver::closeAll();
    program->formMenu.hide();
  }

  Program::ModalWindows& windows() { return *program->windows; }

  TestDataFolder folder;
  ScriptedDialogs dialogs;
  std::optional<Program> program;
};
