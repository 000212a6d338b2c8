// What the page benchmarks run in the page, whichever driver runs them:
// each function is sent to the page as it is (puppeteer's evaluate,
// WebDriver's executeScript).

// From the choice in the file input to the summary for screen readers,
// which the page writes once the last row is filled; every frame's time
// meanwhile. Checked is known once bench.end is not 0.
export function watchChoice() {
    globalThis.bench = { start: 0, end: 0, frames: [] };
    document.getElementById("files").addEventListener("change", () => {
        bench.start = performance.now();
        const frame = (now) => {
            bench.frames.push(now);
            if (bench.end === 0)
                requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
    }, { capture: true });
    new MutationObserver(() => {
        if (bench.end === 0 && document.getElementById("announce").textContent !== "")
            bench.end = performance.now();
    }).observe(document.getElementById("announce"), { childList: true, characterData: true, subtree: true });
}

// What watchChoice saw: {ms, gap, rows}, gap the longest between two
// frames, rows those filled.
export function choiceTimes() {
    const times = [bench.start, ...bench.frames, bench.end];
    let gap = 0;
    for (let i = 1; i < times.length; ++i)
        gap = Math.max(gap, times[i] - times[i - 1]);
    return { ms: bench.end - bench.start, gap, rows: document.querySelectorAll("#rows tbody tr td.status:not(:empty)").length };
}

// The copy's download held at its start, the moment kept in bench.end.
export function holdDownload() {
    globalThis.bench = { start: 0, end: 0 };
    HTMLAnchorElement.prototype.click = function () {
        bench.end = performance.now(); // the download itself is not measured
    };
}

export const copyOffered = () => document.querySelector("#rows button.download") !== null;

// Clicks the copy's button, from now on the clock.
export function clickCopy() {
    const button = document.querySelector("#rows button.download");
    bench.start = performance.now();
    button.click();
}

export const clickDone = () => bench.end !== 0 || document.querySelector("#rows button.download") === null;

// The milliseconds from the click to the download's start, or -1 where
// the copy was withdrawn.
export const clickTime = () => (bench.end === 0 ? -1 : bench.end - bench.start);
