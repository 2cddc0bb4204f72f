// Lets a passage that unfolds where the user reads ("Show all") tell the list
// to stay there rather than follow its bottom down to the end of the text.
import { createContext } from "react";

export const LetGoOfBottom = createContext<() => void>(() => {});
