// Limits of the conversation store and of following the agent's session.
export const NEW_SESSION_ID = "new-session";

export const CONTEXT_TURNS = 6;
export const CONTEXT_CHARS = 1200;
export const TITLE_CHARS = 32;
export const BATCH_SIZE = 20;
export const STEP_CACHE_SIZE = 2000;
export const STEP_CACHE_TEXT = 300;
export const DRAFT_AGE = 12 * 60 * 60 * 1000;

export const SWITCH_WINDOW = 60 * 60 * 1000;
export const RECENT_ENTRIES = 40;
export const LONG_THOUGHT = 1200;
export const DRAFT_CANDIDATES = 12;
export const MIN_FUZZY_TOKENS = 5;
export const MAX_PROMPT_TOKENS = 4000;
export const WINDOW_FACTOR = 1.5;
export const DRAFT_COVERAGE = 0.8;
export const PROMPT_COVERAGE = 0.5;
export const ASKING_DELAY = 1500;
export const ASKING_LIMIT = 12 * 60 * 60 * 1000;
export const WORKING_LIMIT = 10 * 60 * 1000;
export const RUNNING_LIMIT = 45 * 60 * 1000;
