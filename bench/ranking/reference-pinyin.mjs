// Reference full pinyin for the song titles used by the search ranking benchmark.
// The benchmark types a title's pinyin (or its initials) and checks whether the
// song comes back first; this script supplies the pinyin it types, computed
// independently of the player with the phrase-aware pinyin-pro package.
//
// Input on stdin: lines of `title<TAB>singer` (any further fields are ignored,
// so titles.tsv itself can be fed back in to recompute its pinyin column).
// Output on stdout: lines of `title<TAB>singer<TAB>pinyin`, sorted by singer
// then title (plain string order), duplicate pairs dropped, where the pinyin is
// toneless, lower case, ü written as v, one syllable per Han character,
// Latin words and digit runs of the title kept as lower-case words,
// punctuation dropped, all separated by single spaces.
//
// Run: npm ci && node reference-pinyin.mjs < in > titles.tsv

import { customPinyin, pinyin } from "pinyin-pro";

// Phrases that pinyin-pro reads wrongly in these titles.
customPinyin({
  大城小爱: "dà chéng xiǎo ài",
  将进酒: "qiāng jìn jiǔ",
  龙船调: "lóng chuán diào",
  了然后: "le rán hòu",
  仙乐: "xiān yuè",
  悄悄地: "qiāo qiāo de",
  好觉: "hǎo jiào",
  重相逢: "chóng xiāng féng",
  喀什: "kā shí",
});

const HAN = /\p{Script=Han}/u;
const WORD = /[\p{L}\p{N}]/u;

function titlePinyin(title) {
  const text = title.normalize("NFKC");
  const items = pinyin(text, {
    toneType: "none",
    type: "all",
    v: true,
    segmentit: 2,
  });
  const words = [];
  let run = "";
  const flush = () => {
    if (run) words.push(run.toLowerCase());
    run = "";
  };
  for (const item of items) {
    const ch = item.origin;
    if (HAN.test(ch)) {
      flush();
      const syllable = item.isZh ? item.pinyin.toLowerCase() : "";
      if (!/^[a-z]+$/.test(syllable)) {
        throw new Error(`no pinyin for "${ch}" in "${title}"`);
      }
      words.push(syllable);
    } else if (WORD.test(ch)) {
      run += ch;
    } else {
      flush();
    }
  }
  flush();
  return words.join(" ");
}

let input = "";
process.stdin.setEncoding("utf8");
for await (const chunk of process.stdin) input += chunk;

const rows = [];
const seen = new Set();
let failed = 0;
for (const line of input.split(/\r?\n/)) {
  if (!line.trim()) continue;
  const [title, singer] = line.split("\t");
  if (!title || !singer) {
    console.error(`skipped malformed line: ${line}`);
    failed++;
    continue;
  }
  const key = `${title}\t${singer}`;
  if (seen.has(key)) {
    console.error(`dropped duplicate: ${title} / ${singer}`);
    continue;
  }
  seen.add(key);
  try {
    rows.push([title, singer, titlePinyin(title)]);
  } catch (err) {
    console.error(err.message);
    failed++;
  }
}
const byCodePoint = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
rows.sort((a, b) => byCodePoint(a[1], b[1]) || byCodePoint(a[0], b[0]));
process.stdout.write(rows.map((r) => r.join("\t") + "\n").join(""));
if (failed) process.exitCode = 1;
