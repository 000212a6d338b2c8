
// What the rows are to show, applied together, so that many saves cost a
// layout a batch rather than one a row. Owns no element of the page.
// Each batch waits at least a tenth of a second, and eight times as long as
// the last took to apply and lay out, so that this stays a small part of
// the time however many the rows; a batch stops after 25 ms, so that the
// page keeps moving, and the rest waits for the next.
function batchesOf() {
    let fills = [];
    let flushed = null;
    let next = 0;

    function flush() {
        const start = performance.now();
        let done = 0;
        while (done < fills.length && performance.now() - start < 25)
            fills[done++]();
        fills = fills.slice(done);
        void document.body.offsetHeight; // laid out now, to be timed
        const took = performance.now() - start;
        next = performance.now() + Math.max(100, 8 * took);
        if (fills.length > 0) {
            setTimeout(flush, next - performance.now());
            return;
        }
        const all = flushed;
        flushed = null;
        all.resolve();
    }

    // show() once its batch is applied; resolves then.
    function later(show) {
        fills.push(show);
        if (flushed === null) {
            let resolve;
            flushed = { promise: new Promise((r) => (resolve = r)), resolve: () => resolve() };
            setTimeout(flush, Math.max(0, next - performance.now()));
        }
        return flushed.promise;
    }

    // Resolves once everything asked so far is shown.
    function shownAll() {
        return flushed === null ? Promise.resolve() : flushed.promise;
    }

    return Object.freeze({ later, shownAll });
}
