// The speaker's sound in the audio thread: plays the samples the program renders, in order,
// and tells the page how many it has played (and, for tests, which): the clock that the
// program's music follows.
// When it runs out it plays silence without counting it, so that a busy page delays the music
// rather than cutting it.
class DimmelborgSpeaker extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];  // Int16Array chunks not yet played
    this.offset = 0;   // samples of chunks[0] already played
    this.played = 0;
    this.reported = 0;
    this.captured = null;  // the samples played since the last report, when asked for them
    this.port.onmessage = (e) => {
      const m = e.data;
      if (m.type === 'samples') this.chunks.push(m.samples);
      else if (m.type === 'capture') this.captured = [];
    };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    let i = 0;
    while (i < out.length && this.chunks.length > 0) {
      const chunk = this.chunks[0];
      const n = Math.min(out.length - i, chunk.length - this.offset);
      for (let k = 0; k < n; ++k) out[i + k] = chunk[this.offset + k] / 32768;
      if (this.captured) this.captured.push(chunk.slice(this.offset, this.offset + n));
      i += n;
      this.offset += n;
      this.played += n;
      if (this.offset === chunk.length) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    // Reports every 512 samples, and when the samples run out.
    if (this.played - this.reported >= 512 || (i < out.length && this.played !== this.reported)) {
      this.reported = this.played;
      this.port.postMessage({type: 'played', played: this.played, samples: this.captured});
      if (this.captured) this.captured = [];
    }
    return true;
  }
}

registerProcessor('dimmelborg-speaker', DimmelborgSpeaker);
