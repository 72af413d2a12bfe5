// Keys on the quiz pages: 1, 2, 3 answer; Enter or Space go on from a verdict.
// Every page works without this script: it only presses the page's buttons.
"use strict";
document.addEventListener("keydown", (event) => {
  if (event.altKey || event.ctrlKey || event.metaKey) return;
  const target = event.target;
  if (target && (target.tagName === "INPUT" || target.tagName === "TEXTAREA")) return;
  const answer = document.querySelector('button.answer[data-key="' + event.key + '"]');
  if (answer) {
    event.preventDefault();
    answer.click();
    return;
  }
  const next = document.querySelector("button.next");
  if (next && (event.key === "Enter" || event.key === " ") && target !== next) {
    event.preventDefault();
    next.click();
  }
});
// A second click while the answer is on its way sends nothing more.
document.addEventListener("submit", (event) => {
  const form = event.target;
  if (form.dataset.sent) {
    event.preventDefault();
    return;
  }
  form.dataset.sent = "1";
});
