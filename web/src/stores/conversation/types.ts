import type { CommandError } from "../../backend/errors";
import type { Extra, Picture, Role } from "../../backend/types";

// What the interface adds to a question or plan once the session shows the answer.
export interface ExtraAnswer {
  picked: string[];
  dismissed: boolean;
}

// The user's own-words answer to a question.
export interface OwnAnswer {
  original: string;
  translation: string;
}

export type MessageExtra = Extra & { answer?: ExtraAnswer; own?: OwnAnswer };

// A saved message plus its entry's pictures and the transient translation state.
export interface ConversationMessage {
  id: string;
  role: Role;
  original: string;
  translation: string;
  date: string;
  source?: string;
  // The language the message's translated side was made in (as the settings
  // name languages): the user's for the agent's text and for a session
  // prompt translated back into `original`, the AI language for a typed
  // text's `translation`. Absent when nothing was translated, and in
  // conversations saved before it was kept.
  language?: string;
  pictures?: Picture[];
  extra?: MessageExtra;
  working: boolean;
  error: CommandError | null;
  backlog?: boolean;
  answering?: boolean;
  answerError?: CommandError | null;
}
