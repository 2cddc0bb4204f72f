// The fields every Claude Code record of the benchmarks' sessions shares, and
// an assistant record around its content; `prefix` keeps the sessions' ids apart.
export function claudeRecords(sessionId, prefix) {
  let n = 0;
  const common = () => {
    n += 1;
    return {
      parentUuid: null,
      isSidechain: false,
      userType: "external",
      cwd: "/home/mina/work/shop",
      sessionId,
      version: "2.0.14",
      entrypoint: "cli",
      uuid: `${prefix}-${n}`,
      timestamp: new Date(Date.UTC(2025, 9, 1) + n * 1000).toISOString(),
    };
  };
  const assistant = (content) => ({ ...common(), type: "assistant", message: { id: `m-${n}`, type: "message", role: "assistant", model: "claude-sonnet-4-5", content, stop_reason: "end_turn", stop_sequence: null } });
  return { common, assistant };
}
