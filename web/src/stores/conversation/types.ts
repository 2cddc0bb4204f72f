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
  pictures?: Picture[];
  extra?: MessageExtra;
  working: boolean;
  error: CommandError | null;
  backlog?: boolean;
  answering?: boolean;
  answerError?: CommandError | null;
}
