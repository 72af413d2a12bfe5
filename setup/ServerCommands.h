#pragma once

#include <QString>

// The classroom server's commands of korubera-setup. Each prints what it did
// to standard output and throws StoreError (ServerError for the server) when
// it cannot finish.
namespace ServerCommands {

// korubera-setup server-init CONNECTION: creates or upgrades the classroom
// schema and its roles on the server, and gives every login role already in
// korubera_learner or korubera_teacher its group's settings (LoginRoles);
// prints what it set.
void serverInit(const QString& connection);

// korubera-setup server-add-login CONNECTION NAME --learner|--teacher:
// creates the login role NAME in the group with its settings; the password
// is asked twice without echo, and only its SCRAM verifier is sent.
void serverAddLogin(const QString& connection, const QString& name, const QString& groupOption);

// korubera-setup server-import FOLDER [CONNECTION]: moves the data folder's
// users and results onto the server. Without CONNECTION, the folder's
// korubera.ini names the server ([Server] Connection).
void serverImport(const QString& folder, const QString& connection = {});

}  // namespace ServerCommands
