#pragma once

#include <QString>

namespace ClassroomBench {
class Cluster;
class Pooler;
}  // namespace ClassroomBench

// What one learner of the desktop client costs the machine, measured one at
// a time so that nothing else runs beside it: the processor time of the
// classroom server (all its processes, from /proc) and of the client (the
// calling thread, where libpq runs), split by step, beside the floor of
// each step.
namespace ServerCost {

// A connection's start and end, `count` one after another, in each way a
// learner's PC may connect: PostgreSQL's own floor (trust over its Unix
// socket), a trusted login over TCP (as the benchmark's learners), a login
// with a SCRAM-SHA-256 password over TCP (as a school's lab PCs), and the
// desktop client's start (a trusted login and its schema check); beside
// the machine's own floor of a process start (fork and exec of /bin/true).
// `database` must have been prepared (Cluster::prepare).
void printStarts(const ClassroomBench::Cluster& cluster, const QString& database, int count);

// `learners` learners one after another, each answering the benchmark's
// book as fast as it can: the server's and the client's processor time per
// learner for each step, from the connection's start to its end, beside a
// second quiz on the same connection and each statement of a question.
// With `pooler`, the learners connect through it, one after another taking
// the same server process of its pool, and its processor time counts as the
// server's.
void printLearner(const ClassroomBench::Cluster& cluster, const QString& database, int learners,
                  const ClassroomBench::Pooler* pooler = nullptr);

}  // namespace ServerCost
