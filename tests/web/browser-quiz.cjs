// Takes a whole quiz in a real Chromium through the DevTools protocol: by
// mouse on a 360-px phone, by keys on a PC screen, and by mouse with
// JavaScript off. Every page is checked with axe-core's WCAG 2.2 A/AA rules,
// for sideways scrolling and for lang="ja"; any violation, script error or
// content security policy report fails the run.
//
// The "quiz" step also takes the book "小テスト", given as a test, by mouse,
// and leaves screenshots of a question page and of a verdict page at a
// phone's width (390 x 844) and on a PC screen (1280 x 800) in SHOT_FOLDER.
// Last, a name with questions of "理科" due is offered 今日の復習, takes it
// and goes on from its end to the quiz, leaving screenshots of the offer and
// of the end at the same two sizes.
// The "review" step, run with the same profile after the teacher has closed
// that test, logs in with the test's name and finds the test's review first.
//   node browser-quiz.cjs BASE_URL NPM_FOLDER CHROMIUM USER_DATA_DIR quiz|review [SHOT_FOLDER]
"use strict";
const path = require("path");
const fs = require("fs");
const [, , base, npmDir, chromium, userDataDir, step = "quiz", shotDir] = process.argv;
const testName = "ブラウザ 試験";
const dailyName = "ブラウザ 復習";  // the test gives this name answers a month old
const puppeteer = require(path.join(npmDir, "node_modules", "puppeteer-core"));
const axeSource = fs.readFileSync(path.join(npmDir, "node_modules", "axe-core", "axe.min.js"), "utf8");

const problems = [];
const axeTags = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"];

async function audit(page, mode, scripts) {
  const where = `${mode} ${new URL(page.url()).pathname}`;
  if (!scripts) return;
  const facts = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    sideways: document.documentElement.scrollWidth > document.documentElement.clientWidth,
  }));
  if (facts.lang !== "ja") problems.push(`${where}: lang is "${facts.lang}"`);
  if (facts.sideways) problems.push(`${where}: scrolls sideways`);
  await page.evaluate(axeSource);
  const result = await page.evaluate(
    (tags) => axe.run(document, { runOnly: { type: "tag", values: tags } }),
    axeTags);
  for (const violation of result.violations)
    problems.push(`${where}: ${violation.id} (${violation.nodes.map((n) => n.target).join(", ")})`);
  console.log(`${where}: ${result.passes.length} rules pass, ${result.violations.length} violations`);
}

async function act(page, action) {
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), action()]);
}

async function text(page) { return page.evaluate(() => document.body.innerText); }

// The page as a phone and a PC show it, then back to the mode's own size.
async function screenshots(page, name, viewport) {
  if (!shotDir) return;
  fs.mkdirSync(shotDir, { recursive: true });
  for (const [device, size] of [["phone", { width: 390, height: 844 }], ["pc", { width: 1280, height: 800 }]]) {
    await page.setViewport(size);
    await page.screenshot({ path: path.join(shotDir, `${name}-${device}.png`), fullPage: true });
  }
  await page.setViewport(viewport);
}

async function takeQuiz(browser, mode) {
  const byKeys = mode === "keys";
  const scripts = mode !== "no-script";
  const test = mode === "test";
  let shotQuestion = mode === "mouse";
  let shotVerdict = mode === "mouse";
  const page = await browser.newPage();
  page.on("pageerror", (error) => problems.push(`${mode}: script error ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(`${mode}: console: ${message.text()}`);
  });
  await page.setJavaScriptEnabled(scripts);
  const viewport = byKeys ? { width: 1280, height: 800 } : { width: 360, height: 740 };
  await page.setViewport(viewport);
  await page.goto(base + "/", { waitUntil: "load" });
  await audit(page, mode, scripts);
  await act(page, () => page.click(test ? "ul.books a[href$='%E5%B0%8F%E3%83%86%E3%82%B9%E3%83%88']"
                                        : "ul.books a[href$='%E7%90%86%E7%A7%91']"));
  await audit(page, mode, scripts);
  await page.type("#name", test ? testName : `ブラウザ ${mode}`);
  await act(page, () => (byKeys ? page.keyboard.press("Enter") : page.click("form button")));

  for (let step = 0; step < 50; ++step) {
    const shown = await text(page);
    await audit(page, mode, scripts);
    if (shown.includes("終わりです")) {
      if (!(await page.$("form[action='/practice'] button"))) break;
      await act(page, () => (byKeys ? page.keyboard.press("Enter") : page.click("form[action='/practice'] button")));
    } else if (await page.$("button.answer")) {
      if (shotQuestion) await screenshots(page, "question", viewport);
      shotQuestion = false;
      await act(page, () => (byKeys ? page.keyboard.press("1") : page.click("button.answer")));
    } else if (await page.$("button.next")) {
      if (!(test ? /解答を記録しました。/ : /正解で～す。|残念！/).test(shown))
        problems.push(`${mode}: a verdict page without its verdict`);
      if (test && /正解で～す。|残念！|正解は/.test(shown)) problems.push(`${mode}: a test's verdict told`);
      if (shotVerdict) await screenshots(page, "verdict", viewport);
      shotVerdict = false;
      await act(page, () => (byKeys ? page.keyboard.press(step % 2 ? "Enter" : " ") : page.click("button.next")));
    } else {
      break;
    }
  }
  const last = await text(page);
  if (!/終わりです/.test(last)) problems.push(`${mode}: the quiz did not reach its end: ${last}`);
  await page.close();
}

// The same name at the same browser, after the test was closed: its review
// comes first, then "次へ" goes on to the quiz.
async function review(browser) {
  const page = await browser.newPage();
  page.on("pageerror", (error) => problems.push(`review: script error ${error.message}`));
  await page.setViewport({ width: 360, height: 740 });
  await page.goto(base + "/name?book=" + encodeURIComponent("理科"), { waitUntil: "load" });
  await page.type("#name", testName);
  await act(page, () => page.click("form button"));
  const shown = await text(page);
  if (!shown.includes("テストの結果: あなたの正解率は")) problems.push(`review: no review: ${shown}`);
  await audit(page, "review", true);
  await screenshots(page, "test-review", { width: 360, height: 740 });
  await act(page, () => page.click("button.next"));
  if (!(await page.$("button.answer"))) problems.push(`review: "次へ" did not go on to the quiz`);
  await page.close();
}

// 今日の復習: the offer, the review's questions and verdicts, its end, and
// "問題集を始める" on to the quiz.
async function daily(browser) {
  const page = await browser.newPage();
  page.on("pageerror", (error) => problems.push(`daily: script error ${error.message}`));
  await page.setViewport({ width: 360, height: 740 });
  await page.goto(base + "/name?book=" + encodeURIComponent("理科"), { waitUntil: "load" });
  await page.type("#name", dailyName);
  await act(page, () => page.click("form button"));
  let shown = await text(page);
  if (!shown.includes("今日復習すると良い問題が 3 問あります")) problems.push(`daily: no offer: ${shown}`);
  await audit(page, "daily", true);
  await screenshots(page, "daily-offer", { width: 360, height: 740 });
  await act(page, () => page.click("button[name='take'][value='1']"));
  for (let step = 0; step < 20; ++step) {
    shown = await text(page);
    await audit(page, "daily", true);
    if (shown.includes("今日の復習は終わりです")) break;
    if (await page.$("button.answer")) await act(page, () => page.click("button.answer"));
    else if (await page.$("button.next")) await act(page, () => page.click("button.next"));
    else break;
  }
  if (!shown.includes("今日の復習は終わりです")) problems.push(`daily: the review did not end: ${shown}`);
  await screenshots(page, "daily-end", { width: 360, height: 740 });
  await act(page, () => page.click("button.next"));
  if (!(await page.$("button.answer"))) problems.push(`daily: "問題集を始める" did not start the quiz`);
  await page.close();
}

(async () => {
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir,
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  try {
    if (step === "review") await review(browser);
    else {
      for (const mode of ["mouse", "keys", "no-script", "test"]) await takeQuiz(browser, mode);
      await daily(browser);
    }
  } finally {
    await browser.close();
  }
  for (const problem of problems) console.error(problem);
  process.exit(problems.length ? 1 : 0);
})().catch((error) => {
  console.error(error);
  process.exit(2);
});
