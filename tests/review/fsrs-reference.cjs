// Replays review histories through ts-fsrs, the open-spaced-repetition
// project's FSRS in TypeScript, with its FSRS-6 defaults, no fuzz, same-day
// reviews on. Reads [[{t, g}, ...], ...] (days since the previous review,
// grade 1..4) from the file named first; writes, per review, the
// retrievability it was given at (null for the first), the stability and
// difficulty after it, and the next interval, to the file named second.
'use strict';
const fs = require('fs');
const { fsrs, generatorParameters, default_w } = require('ts-fsrs');

if (default_w.length !== 21) throw new Error(`not FSRS-6 weights: ${default_w.length}`);
const f = fsrs(generatorParameters({ enable_fuzz: false, enable_short_term: true }));
const histories = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const out = histories.map((history) => {
  let state = null;
  return history.map(({ t, g }) => {
    const r = state ? f.forgetting_curve(t, state.stability) : null;
    state = f.next_state(state, t, g);
    return { r, s: state.stability, d: state.difficulty, i: f.next_interval(state.stability, t) };
  });
});
fs.writeFileSync(process.argv[3], JSON.stringify({ weights: default_w, histories: out }));
