// The phone page in a real browser (the system's headless Chromium), as two phones in a
// room use it: one searches and requests, the other sees the queue move without
// reloading; 切歌 from a phone advances the player; a phone that loses its connection
// shows the whole state again once it is back.
//   node phone-page.mjs ROOM_URL [SCREENSHOT_DIR]
// Prints "ok" and exits 0, or says what failed and exits 1.
import { chromium } from "playwright-core";

const [room, shots] = process.argv.slice(2);
// Each step may wait this long: a loaded machine starts a browser slowly.
const wait = 90000;
let step = "starting the browser";

function check(condition, what) {
  if (!condition) throw new Error(what);
}

async function phone(browser, nickname) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2 });
  await context.addInitScript((name) => localStorage.setItem("vanto.nickname", name), nickname);
  const page = await context.newPage();
  page.setDefaultTimeout(wait);
  await page.goto(room);
  await page.locator("#link", { hasText: "已连接房间" }).waitFor();
  return { context, page };
}

async function playing() {
  const response = await fetch(new URL("api/queue", room));
  return (await response.json()).playing;
}

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  args: ["--headless=new", "--no-sandbox"],
});
try {
  step = "opening the page on two phones";
  const first = await phone(browser, "小明");
  const second = await phone(browser, "阿花");

  step = "requesting the first song";
  // Searched by initials, as at the desk: 点歌 starts it, since nothing plays.
  await first.page.fill("#q", "yldb");
  const result = first.page.locator("#results li", { hasText: "月亮代表我的心" });
  await result.waitFor();
  if (shots) await first.page.screenshot({ path: `${shots}/phone-search.png` });
  await result.getByRole("button", { name: "点歌" }).click();
  await second.page.locator("#playing", { hasText: "月亮代表我的心" }).waitFor();
  await second.page.locator("#playing", { hasText: "小明 点歌" }).waitFor();
  check(!(await second.page.locator("#playing").textContent()).includes("未知"), "未知 shown as a singer");
  // Where the song stands, out of its two minutes.
  await second.page.locator("#time", { hasText: "/ 02:00" }).waitFor();

  step = "seeing another's request come";
  // A second request waits in the queue; the other phone sees it come, unreloaded.
  await first.page.fill("#q", "wb");
  await first.page.locator("#results li", { hasText: "吻别" }).getByRole("button", { name: "点歌" }).click();
  await second.page.locator("#queue li", { hasText: "1. 吻别" }).waitFor();
  check(await second.page.locator("#queue li", { hasText: "吻别" }).getByRole("button", { name: "删除" }).count() === 0,
        "another's request offered for 删除");
  if (shots) await second.page.screenshot({ path: `${shots}/phone-queue.png`, fullPage: true });

  step = "skipping from a phone";
  // 切歌 from the other phone: the request plays, the queue is empty on both.
  await second.page.getByRole("button", { name: "切歌" }).click();
  await first.page.locator("#playing", { hasText: "吻别" }).waitFor();
  check((await playing()).title === "吻别", "the player did not advance");
  await first.page.locator("#queueTitle", { hasText: "已点 0 首" }).waitFor();

  step = "coming back after a drop";
  // The second phone loses the room, a request is made meanwhile, and it comes back.
  await second.context.setOffline(true);
  await second.page.evaluate(() => socket.close());
  await second.page.locator("#offline").waitFor({ state: "visible" });
  await first.page.fill("#q", "ccc");
  await first.page.locator("#results li", { hasText: "长城长" }).getByRole("button", { name: "点歌" }).click();
  await first.page.locator("#queue li", { hasText: "长城长" }).waitFor();
  await second.context.setOffline(false);
  await second.page.locator("#queue li", { hasText: "1. 长城长" }).waitFor();
  await second.page.locator("#offline").waitFor({ state: "hidden" });
  if (shots) await first.page.screenshot({ path: `${shots}/phone-controls.png`, fullPage: true });
  console.log("ok");
} catch (error) {
  console.log(`failed while ${step}: ${error.message}`);
  process.exitCode = 1;
} finally {
  await browser.close();
}
