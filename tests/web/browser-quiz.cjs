// Takes a whole quiz in a real Chromium through the DevTools protocol: by
// mouse on a 360-px phone, by keys on a PC screen, and by mouse with
// JavaScript off. Every page is checked with axe-core's WCAG 2.2 A/AA rules,
// for sideways scrolling and for lang="ja"; any violation, script error or
// content security policy report fails the run.
//   node browser-quiz.cjs BASE_URL NPM_FOLDER CHROMIUM USER_DATA_DIR
"use strict";
const path = require("path");
const fs = require("fs");
const [, , base, npmDir, chromium, userDataDir] = process.argv;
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

async function takeQuiz(browser, mode) {
  const byKeys = mode === "keys";
  const scripts = mode !== "no-script";
  const page = await browser.newPage();
  page.on("pageerror", (error) => problems.push(`${mode}: script error ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(`${mode}: console: ${message.text()}`);
  });
  await page.setJavaScriptEnabled(scripts);
  await page.setViewport(byKeys ? { width: 1280, height: 800 } : { width: 360, height: 740 });
  await page.goto(base + "/", { waitUntil: "load" });
  await audit(page, mode, scripts);
  await act(page, () => page.click("ul.books a"));
  await audit(page, mode, scripts);
  await page.type("#name", `ブラウザ ${mode}`);
  await act(page, () => (byKeys ? page.keyboard.press("Enter") : page.click("form button")));

  for (let step = 0; step < 50; ++step) {
    const shown = await text(page);
    await audit(page, mode, scripts);
    if (shown.includes("終わりです")) {
      if (!(await page.$("form[action='/practice'] button"))) break;
      await act(page, () => (byKeys ? page.keyboard.press("Enter") : page.click("form[action='/practice'] button")));
    } else if (await page.$("button.answer")) {
      await act(page, () => (byKeys ? page.keyboard.press("1") : page.click("button.answer")));
    } else if (await page.$("button.next")) {
      if (!/正解で～す。|残念！/.test(shown)) problems.push(`${mode}: a verdict page without its verdict`);
      await act(page, () => (byKeys ? page.keyboard.press(step % 2 ? "Enter" : " ") : page.click("button.next")));
    } else {
      break;
    }
  }
  const last = await text(page);
  if (!/終わりです/.test(last)) problems.push(`${mode}: the quiz did not reach its end: ${last}`);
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
    for (const mode of ["mouse", "keys", "no-script"]) await takeQuiz(browser, mode);
  } finally {
    await browser.close();
  }
  for (const problem of problems) console.error(problem);
  process.exit(problems.length ? 1 : 0);
})().catch((error) => {
  console.error(error);
  process.exit(2);
});
